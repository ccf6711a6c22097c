package com.pelmora.web3d
{
	import flash.display.Bitmap;
	import flash.display.Loader;
	import flash.display.Sprite;
	import flash.events.Event;
	import flash.events.IOErrorEvent;
	import flash.events.SecurityErrorEvent;
	import flash.net.URLRequest;
	import flash.text.TextField;
	import flash.text.TextFieldAutoSize;
	import flash.text.TextFormat;

	/**
	 * The logo picture and the logo text over the pictures. Both are placed by their centre,
	 * given as fractions of the small picture's width and height, and kept inside the picture.
	 */
	public class Logo extends Sprite
	{
		private var image:Bitmap = null;
		private var imageCenterX:Number = 0;
		private var imageCenterY:Number = 0;
		private var textField:TextField = null;
		private var textCenterX:Number = 0;
		private var textCenterY:Number = 0;
		private var pictureWidth:Number = 0;
		private var pictureHeight:Number = 0;

		public function Logo()
		{
			mouseEnabled = false;
			mouseChildren = false;
		}

		public function loadStaticLogo(showImage:Boolean, image:Bitmap, imageCenterX:Number, imageCenterY:Number, imageAlpha:int,
			showText:Boolean, text:String, fontSize:int, color:uint, textCenterX:Number, textCenterY:Number, textAlpha:int):void
		{
			if (showImage && image != null)
				setImage(image, imageCenterX, imageCenterY, imageAlpha);
			if (showText && text != null && text.length > 0)
			{
				textField = new TextField();
				textField.autoSize = TextFieldAutoSize.LEFT;
				textField.selectable = false;
				textField.defaultTextFormat = new TextFormat("_sans", fontSize, color);
				textField.text = text;
				textField.alpha = clampAlpha(textAlpha) / 100;
				this.textCenterX = textCenterX;
				this.textCenterY = textCenterY;
				addChild(textField);
			}
			place();
		}

		/** The logo picture of a data folder, which arrives after the text. */
		public function loadLogoImage(url:String, imageCenterX:Number, imageCenterY:Number, imageAlpha:int):void
		{
			var loader:Loader = new Loader();
			loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(event:Event):void
			{
				var loaded:Bitmap = loader.content as Bitmap;
				if (loaded != null)
				{
					loaded.smoothing = true;
					setImage(loaded, imageCenterX, imageCenterY, imageAlpha);
					place();
				}
			});
			// A missing logo leaves the pictures without one.
			loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(event:Event):void {});
			loader.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(event:Event):void {});
			loader.load(new URLRequest(url));
		}

		public function setPictureSize(width:Number, height:Number):void
		{
			pictureWidth = width;
			pictureHeight = height;
			place();
		}

		private function setImage(image:Bitmap, centerX:Number, centerY:Number, alpha:int):void
		{
			if (this.image != null && this.image.parent == this)
				removeChild(this.image);
			this.image = image;
			imageCenterX = centerX;
			imageCenterY = centerY;
			image.alpha = clampAlpha(alpha) / 100;
			addChildAt(image, 0);
		}

		private function place():void
		{
			if (image != null)
				placeCentred(image, image.width, image.height, imageCenterX, imageCenterY);
			if (textField != null)
				placeCentred(textField, textField.width, textField.height, textCenterX, textCenterY);
		}

		private function placeCentred(item:Object, width:Number, height:Number, centerX:Number, centerY:Number):void
		{
			var x:Number = Math.round(pictureWidth * centerX - width / 2);
			var y:Number = Math.round(pictureHeight * centerY - height / 2);
			item.x = Math.max(0, Math.min(x, pictureWidth - width));
			item.y = Math.max(0, Math.min(y, pictureHeight - height));
		}

		private static function clampAlpha(alpha:int):int
		{
			return Math.max(0, Math.min(100, alpha));
		}
	}
}
