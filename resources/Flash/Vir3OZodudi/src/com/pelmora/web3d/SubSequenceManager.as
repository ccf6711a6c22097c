package com.pelmora.web3d
{
	import flash.display.Bitmap;
	import flash.display.Sprite;
	import flash.events.MouseEvent;

	/**
	 * The strip of branch thumbnails under the picture, one per branch in sequence order; a
	 * click on a thumbnail plays that branch (the choose function gets the branch).
	 */
	public class SubSequenceManager extends Sprite
	{
		public static const HEIGHT:int = 40;

		private var strip:Bitmap;
		private var branches:Array;
		private var choose:Function;

		public function SubSequenceManager(strip:Bitmap, branches:Array, choose:Function)
		{
			this.strip = strip;
			this.branches = branches;
			this.choose = choose;
			if (strip != null)
				addChild(strip);
			buttonMode = true;
			mouseChildren = false;
			addEventListener(MouseEvent.CLICK, onClick);
			layout();
		}

		/** Scales the strip to the strip height; called again when its pixels arrive late. */
		public function layout():void
		{
			if (strip == null || strip.bitmapData == null)
				return;
			strip.smoothing = true;
			strip.scaleX = strip.scaleY = HEIGHT / strip.bitmapData.height;
		}

		private function onClick(event:MouseEvent):void
		{
			if (strip == null || strip.bitmapData == null || branches.length == 0)
				return;
			// Each thumbnail with the gap before it takes an equal share of the strip's width.
			var index:int = Math.floor(mouseX / strip.width * branches.length);
			if (index >= 0 && index < branches.length)
				choose(branches[index]);
		}
	}
}
