package com.pelmora.web3d
{
	import flash.display.Bitmap;
	import flash.display.Loader;
	import flash.events.Event;
	import flash.events.IOErrorEvent;
	import flash.events.SecurityErrorEvent;
	import flash.geom.Rectangle;
	import flash.net.URLLoader;
	import flash.net.URLRequest;

	/**
	 * Reads a data folder: animationData.xml, the small pictures (small/i.jpg) before the
	 * animation starts, the big ones (big/i.jpg) afterwards, the branch strip, logo and music.
	 * The folder address ends with "/".
	 */
	public class XmlAnimationDataLoader implements AnimationDataLoader
	{
		private var model:Model;
		private var version:Version;
		private var logo:Logo;
		private var preLoader:PreLoader;
		private var dataLoaded:Function;
		private var dataFailed:Function;
		private var folderURL:String;

		private var sequences:Array = new Array();
		private var root:Sequence = null;
		/** Key frames by picture number; null for a snapshot. */
		private var framesByPicture:Array = new Array();
		private var pending:int = 0;
		private var total:int = 0;

		public function XmlAnimationDataLoader(model:Model, version:Version, logo:Logo, preLoader:PreLoader,
			dataLoaded:Function, dataFailed:Function, folderURL:String)
		{
			this.model = model;
			this.version = version;
			this.logo = logo;
			this.preLoader = preLoader;
			this.dataLoaded = dataLoaded;
			this.dataFailed = dataFailed;
			this.folderURL = folderURL;
			version.setFull(false);
		}

		public function load():void
		{
			var loader:URLLoader = new URLLoader();
			loader.addEventListener(Event.COMPLETE, function(event:Event):void
			{
				var problem:String = readData(String(loader.data));
				if (problem != null)
					dataFailed(problem);
				else
					loadSmallPictures();
			});
			loader.addEventListener(IOErrorEvent.IO_ERROR, function(event:Event):void
			{
				dataFailed(folderURL + "animationData.xml");
			});
			loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(event:Event):void
			{
				dataFailed(folderURL + "animationData.xml");
			});
			loader.load(new URLRequest(folderURL + "animationData.xml"));
		}

		public function isImageLoaded(image:Bitmap):Boolean
		{
			return image != null && image.bitmapData != null;
		}

		public function getRoot():Sequence
		{
			return root;
		}

		public function getSequenceCount():int
		{
			return sequences.length;
		}

		/** Returns null, or what made the data unusable. */
		private function readData(text:String):String
		{
			var data:XML;
			try
			{
				data = new XML(text);
			}
			catch (error:Error)
			{
				return "animationData.xml: " + error.message;
			}
			var scale:int = parseInt(String(data.enlarge.@scale));
			model.enlargeScale = scale > 0 ? scale : 2;
			if (String(data.music.@exists) == "true")
			{
				model.hasMusic = true;
				model.musicURL = folderURL + "music.mp3";
			}
			readLogo(data.logo[0]);

			for each (var frameData:XML in data.keyFrames.keyFrame)
			{
				var keyFrame:KeyFrame = null;
				if (String(frameData.@snapshot) != "true")
				{
					keyFrame = new KeyFrame();
					keyFrame.selected = String(frameData.@selected) != "false";
					keyFrame.smallImage = new Bitmap(null, "auto", true);
					keyFrame.bigImage = new Bitmap(null, "auto", true);
					model.keyFrames.push(keyFrame);
				}
				framesByPicture.push(keyFrame);
			}

			for each (var sequenceData:XML in data.sequences.sequence)
			{
				var sequence:Sequence = new Sequence();
				sequence.name = String(sequenceData.@name);
				sequence.isRoot = String(sequenceData.@isRoot) != "false";
				if (sequence.isRoot)
				{
					if (root == null)
						root = sequence;
				}
				else
				{
					sequence.parentKeyFrame = frameOfPicture(String(sequenceData.@parentKeyFrame));
					sequence.triggerType = Sequence.triggerTypeOfName(String(sequenceData.@triggerType));
					sequence.activeZone = new Rectangle(number(sequenceData.@zone_x), number(sequenceData.@zone_y),
						number(sequenceData.@zone_width), number(sequenceData.@zone_height));
				}
				sequences.push(sequence);
			}

			var picture:int = 0;
			for each (frameData in data.keyFrames.keyFrame)
			{
				keyFrame = framesByPicture[picture++];
				if (keyFrame == null)
					continue;
				var sequenceIndex:int = parseInt(String(frameData.@sequence));
				if (isNaN(sequenceIndex) || sequenceIndex < 0 || sequenceIndex >= sequences.length)
					return "animationData.xml: keyFrame " + (picture - 1);
				keyFrame.sequence = sequences[sequenceIndex];
				keyFrame.sequence.keyFrames.push(keyFrame);
				for each (var branchData:XML in frameData.subSequence)
				{
					var branchIndex:int = parseInt(String(branchData.@index));
					if (branchIndex >= 0 && branchIndex < sequences.length && !Sequence(sequences[branchIndex]).isRoot)
						keyFrame.subSequences.push(sequences[branchIndex]);
				}
			}
			if (root == null || root.keyFrames.length == 0)
				return "animationData.xml: no root sequence";

			model.sequencesCount = sequences.length;
			model.hasSubSequence = model.sequencesCount > 1;
			model.rootSequence = root;
			model.currentSequence = root;
			return null;
		}

		private function readLogo(logoData:XML):void
		{
			if (logoData == null)
				return;
			var showImage:Boolean = String(logoData.@ShowImage) == "true" && String(logoData.@FileName).length > 0;
			var showText:Boolean = String(logoData.@ShowText) == "true";
			logo.loadStaticLogo(false, null, 0, 0, 0, showText, String(logoData.@Text), int(number(logoData.@FontSize)),
				uint(number(logoData.@TextColor)), number(logoData.@TextCenterXPercent), number(logoData.@TextCenterYPercent),
				int(number(logoData.@TextAlpha)));
			if (showImage)
				logo.loadLogoImage(folderURL + String(logoData.@FileName), number(logoData.@ImageCenterXPercent),
					number(logoData.@ImageCenterYPercent), int(number(logoData.@ImageAlpha)));
		}

		private function frameOfPicture(text:String):KeyFrame
		{
			var picture:int = parseInt(text);
			return picture >= 0 && picture < framesByPicture.length ? framesByPicture[picture] : null;
		}

		private static function number(value:Object):Number
		{
			var result:Number = Number(String(value));
			return isNaN(result) ? 0 : result;
		}

		private function loadSmallPictures():void
		{
			total = model.keyFrames.length + (model.hasSubSequence ? 1 : 0);
			pending = total;
			preLoader.setProgress(0, total);
			for (var picture:int = 0; picture < framesByPicture.length; picture++)
			{
				var keyFrame:KeyFrame = framesByPicture[picture];
				if (keyFrame != null)
					loadPicture(folderURL + "small/" + picture + ".jpg", keyFrame.smallImage, smallPictureDone);
			}
			if (model.hasSubSequence)
			{
				model.imageSnapshotThumbnail = new Bitmap(null, "auto", true);
				loadPicture(folderURL + "subsequences_thumbnail.jpg", model.imageSnapshotThumbnail, smallPictureDone);
			}
		}

		private function smallPictureDone():void
		{
			pending--;
			preLoader.setProgress(total - pending, total);
			if (pending > 0)
				return;
			preLoader.hideLoaderTip();
			dataLoaded();
			loadBigPicture(0);
		}

		// One at a time, in picture order, so the first pictures of the turn come first.
		private function loadBigPicture(picture:int):void
		{
			while (picture < framesByPicture.length && framesByPicture[picture] == null)
				picture++;
			if (picture >= framesByPicture.length)
				return;
			var keyFrame:KeyFrame = framesByPicture[picture];
			loadPicture(folderURL + "big/" + picture + ".jpg", keyFrame.bigImage, function():void
			{
				loadBigPicture(picture + 1);
			});
		}

		/** Fills the bitmap's pixels from the address; calls done also when the picture is missing. */
		private static function loadPicture(url:String, target:Bitmap, done:Function):void
		{
			var loader:Loader = new Loader();
			loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(event:Event):void
			{
				var loaded:Bitmap = loader.content as Bitmap;
				if (loaded != null)
				{
					target.bitmapData = loaded.bitmapData;
					target.smoothing = true;
				}
				done();
			});
			loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(event:Event):void { done(); });
			loader.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(event:Event):void { done(); });
			loader.load(new URLRequest(url));
		}
	}
}
