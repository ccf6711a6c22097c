package com.pelmora.web3d
{
	import flash.display.Sprite;
	import flash.text.TextField;
	import flash.text.TextFieldAutoSize;
	import flash.text.TextFormat;

	/** The "loading" note with its progress, shown over the picture area until the data is in. */
	public class PreLoader extends Sprite
	{
		private var label:TextField = new TextField();
		private var text:String;
		private var areaWidth:Number = 0;
		private var areaHeight:Number = 0;

		public function PreLoader(text:String)
		{
			this.text = text;
			mouseEnabled = false;
			mouseChildren = false;
			label.autoSize = TextFieldAutoSize.LEFT;
			label.selectable = false;
			label.defaultTextFormat = new TextFormat("_sans", 14, 0x333333);
			label.text = text;
			addChild(label);
		}

		public function setProgress(loaded:int, total:int):void
		{
			label.text = total > 0 ? text + " " + Math.floor(100 * loaded / total) + "%" : text;
			layout(areaWidth, areaHeight);
		}

		public function layout(width:Number, height:Number):void
		{
			areaWidth = width;
			areaHeight = height;
			label.x = Math.round((width - label.width) / 2);
			label.y = Math.round((height - label.height) / 2);
		}

		public function hideLoaderTip():void
		{
			visible = false;
		}
	}
}
